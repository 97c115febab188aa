-- A user's active workspace is one they belong to: pointed elsewhere, the web API and the planner
-- would act on a team the user is not in.
create or replace function public.profiles_active_workspace_guard() returns trigger
language plpgsql as $$
begin
  if public.is_request_role()
     and new.active_organization_id is not null
     and new.active_organization_id is distinct from old.active_organization_id
     and not exists (select 1 from public.organization_members m
                     where m.organization_id = new.active_organization_id and m.user_id = (select auth.uid())
                       and (m.status = 'active' or m.status is null))
     and not exists (select 1 from public.organizations o
                     where o.id = new.active_organization_id and o.owner_id = (select auth.uid())) then
    raise exception 'the active workspace must be one you are a member of' using errcode = '42501';
  end if;
  return new;
end $$;
drop trigger if exists profiles_active_workspace_guard on public.profiles;
create trigger profiles_active_workspace_guard before insert or update of active_organization_id on public.profiles
  for each row execute function public.profiles_active_workspace_guard();

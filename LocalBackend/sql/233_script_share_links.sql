set client_min_messages = warning;
-- A share link's token opens the script to anyone who has it, and for an edit link lets them change
-- it: only those who may change the card's sharing (its editors) may read it. The share row itself
-- is read by every reader of the card and sent to them by realtime, so the token lives in a table
-- of its own, which realtime does not follow; the row's "token" stays empty. Safe to run again.

create table if not exists public.planner_script_share_links (
  share_id uuid primary key references public.planner_script_shares(id) on delete cascade,
  token text not null unique default encode(gen_random_bytes(18), 'hex')
);
alter table public.planner_script_share_links enable row level security;
drop policy if exists planner_script_share_links_select on public.planner_script_share_links;
create policy planner_script_share_links_select on public.planner_script_share_links
  for select to authenticated using (
    exists (select 1 from public.planner_script_shares s where s.id = share_id and public.can_write_card(s.card_id)));

-- Tokens of links made before move over once.
alter table public.planner_script_shares alter column token drop not null;
alter table public.planner_script_shares alter column token drop default;
insert into public.planner_script_share_links (share_id, token)
  select id, token from public.planner_script_shares where token is not null
  on conflict (share_id) do nothing;
update public.planner_script_shares set token = null where token is not null;

-- No one writes a token into the share row, where every reader would see it.
create or replace function public.planner_script_shares_keep_token_out() returns trigger
language plpgsql as $$
begin
  new.token := null;
  return new;
end $$;
drop trigger if exists planner_script_shares_keep_token_out on public.planner_script_shares;
create trigger planner_script_shares_keep_token_out before insert or update of token on public.planner_script_shares
  for each row execute function public.planner_script_shares_keep_token_out();

-- Every share gets its link's token as it is made.
create or replace function public.planner_script_shares_make_link() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.planner_script_share_links (share_id) values (new.id) on conflict (share_id) do nothing;
  return null;
end $$;
drop trigger if exists planner_script_shares_make_link on public.planner_script_shares;
create trigger planner_script_shares_make_link after insert on public.planner_script_shares
  for each row execute function public.planner_script_shares_make_link();

-- Sharing again after sharing stopped is a new link: whoever kept the old one is not let back in.
create or replace function public.planner_script_shares_renew_link() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  update public.planner_script_share_links set token = encode(gen_random_bytes(18), 'hex') where share_id = new.id;
  return null;
end $$;
drop trigger if exists planner_script_shares_renew_link on public.planner_script_shares;
create trigger planner_script_shares_renew_link after update of is_active on public.planner_script_shares
  for each row when (not old.is_active and new.is_active)
  execute function public.planner_script_shares_renew_link();

set client_min_messages = warning;
-- Comments on a card's script, its share link and the people who edited through the link.
-- Safe to run again.

create table if not exists public.planner_script_shares (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null unique references public.planner_cards(id) on delete cascade,
  token text not null unique default encode(gen_random_bytes(18), 'hex'),
  access text not null default 'view' check (access in ('view', 'comment', 'edit')),
  is_active boolean not null default false,
  is_password_protected boolean not null default false,
  view_count bigint not null default 0,
  last_viewed_at timestamptz,
  edit_lock_name text,
  edit_lock_until timestamptz,
  link_edited_at timestamptz,
  link_edited_by_name text,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_script_share_editors (
  id uuid primary key default gen_random_uuid(),
  share_id uuid not null references public.planner_script_shares(id) on delete cascade,
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  user_id uuid,
  name text not null default '',
  email text,
  avatar_url text,
  edit_count bigint not null default 0,
  joined_at timestamptz default now(),
  last_edited_at timestamptz,
  removed_at timestamptz
);

create table if not exists public.planner_script_comments (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  share_id uuid references public.planner_script_shares(id) on delete set null,
  author_user_id uuid default auth.uid(),
  author_kind text not null default 'member',
  author_name text not null default '',
  author_email text,
  author_avatar_url text,
  quoted_text text,
  body text not null default '',
  parent_id uuid references public.planner_script_comments(id) on delete cascade,
  resolved boolean not null default false,
  resolved_by uuid,
  resolved_by_name text,
  resolved_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz default now()
);
create index if not exists planner_script_comments_card on public.planner_script_comments (card_id, created_at);

select public.use_touch('planner_script_shares');
select public.use_touch('planner_script_comments');

select public.use_card_child_policies('planner_script_shares');
select public.use_card_child_policies('planner_script_share_editors');
select public.use_card_child_policies('planner_script_comments');

-- Anyone who can read the card may comment on it; a member edits or deletes only their own comments
-- (resolving goes through the card's editors).
drop policy if exists planner_script_comments_insert on public.planner_script_comments;
create policy planner_script_comments_insert on public.planner_script_comments for insert to authenticated
  with check (public.can_read_card(card_id) and author_user_id = auth.uid());
drop policy if exists planner_script_comments_delete on public.planner_script_comments;
create policy planner_script_comments_delete on public.planner_script_comments for delete to authenticated
  using (author_user_id = auth.uid() or public.can_write_card(card_id));

select public.use_realtime('planner_script_shares', 'card_id');
select public.use_realtime('planner_script_share_editors', 'share_id', 'card_id');
select public.use_realtime('planner_script_comments', 'card_id');
